#pragma once

#include <QString>
#include <QtTest>

namespace cadrix::test {

// Page addresses whose query holds a secret, written as browsers store them: "|", "{", "}", "^"
// and spaces unescaped, which a strict URL parser refuses. Adds the columns "address" (as stored)
// and "sent" (what may go to the model); no request may carry "SECRET".
inline void addAddressesWithSecrets() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("sent");
    QTest::newRow("plain query") << "https://a.example/p?key=SECRET" << "https://a.example/p";
    QTest::newRow("bar") << "https://fonts.example/css?family=A|B&key=SECRET" << "https://fonts.example/css";
    QTest::newRow("braces and quotes") << "https://shop.example/list?filter={\"a\":1}&session=SECRET" << "https://shop.example/list";
    QTest::newRow("caret and space") << "https://s.example/q?x=a^b c&token=SECRET" << "https://s.example/q";
    QTest::newRow("fragment") << "https://app.example/#access_token=SECRET" << "https://app.example/";
    QTest::newRow("space in the path") << "https://s.example/my file?token=SECRET" << "https://s.example/my file";
    QTest::newRow("user and password") << "https://alice:SECRET@host.example/p?token=SECRET" << "https://host.example/p";
    QTest::newRow("user and password, no query") << "http://alice:SECRET@127.0.0.1:8080/" << "http://127.0.0.1:8080/";
}

} // namespace cadrix::test
