/*
 * Tests AIModelSelection. Its two user-default keys, "devAIModel" and "defaultAIModel", are each
 * read on every call, and only an exact raw value is accepted. Any absent or other text gives the
 * "grok" case, and the stored text is left as it was. It also checks that each case's raw value
 * converts back to that case and that allCases keeps a fixed order.
 */
#include "models/AIModelSelection.h"
#include "platform/UserDefaults.h"

#include <QtTest>

using namespace cadrix;

class TestAIModelSelection : public QObject {
    Q_OBJECT
private slots:
    void init() { UserDefaults::useTestStore(); }

    // Only exact raw values pass. A trailing space, a capital letter, a longer model identifier or
    // the case's own name all fall back to "grok", as does a missing key.
    void readingRule_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("absent") << QVariant() << "grok";
        QTest::newRow("claude-haiku") << QVariant("claude-haiku") << "claude-haiku";
        QTest::newRow("claude-sonnet") << QVariant("claude-sonnet") << "claude-sonnet";
        QTest::newRow("grok") << QVariant("grok") << "grok";
        QTest::newRow("trailing space") << QVariant("claude-haiku ") << "grok";
        QTest::newRow("capitalised") << QVariant("Grok") << "grok";
        QTest::newRow("model identifier") << QVariant("claude-sonnet-4-6") << "grok";
        QTest::newRow("case name") << QVariant("claudeSonnet") << "grok";
    }
    void readingRule() {
        QFETCH(QVariant, stored);
        QFETCH(QString, expected);
        // Both keys follow one rule; the store is reset for each key so the other key's write
        // cannot leak into this read.
        for (const QString key : {"devAIModel", "defaultAIModel"}) {
            UserDefaults::useTestStore();
            if (stored.isValid())
                UserDefaults::shared().setString(key, stored.toString());
            const AIModelSelection read = key == "devAIModel" ? AIModelSelection::devSelection() : AIModelSelection::defaultSelection();
            QCOMPARE(read.rawValue(), expected);
            // Reading a bad value neither removes it nor rewrites it to the fallback.
            if (stored.isValid()) // the stored text is not corrected
                QCOMPARE(UserDefaults::shared().stringValue(key), stored.toString());
        }
    }

    void eachKeyServesItsOwnUsers() {
        // init() gave a fresh store, so "devAIModel" is unset here and falls back even though
        // "defaultAIModel" holds a valid value.
        UserDefaults::shared().setString("defaultAIModel", "claude-sonnet");
        QCOMPARE(AIModelSelection::devSelection(), AIModelSelection::grok);
        QCOMPARE(AIModelSelection::defaultSelection(), AIModelSelection::claudeSonnet);
        // Read fresh at every call.
        UserDefaults::shared().setString("devAIModel", "claude-haiku");
        QCOMPARE(AIModelSelection::devSelection(), AIModelSelection::claudeHaiku);
    }

    void rawValues() {
        QStringList raws;
        for (AIModelSelection s : AIModelSelection::allCases()) {
            raws << s.rawValue();
            // fromRawValue returns an optional; it must give back exactly the case that produced
            // the text.
            QCOMPARE(AIModelSelection::fromRawValue(s.rawValue()), std::optional(s));
        }
        // allCases lists "grok" first, which is also the value any absent or unrecognised text
        // falls back to.
        QCOMPARE(raws, QStringList({"grok", "claude-sonnet", "claude-haiku"}));
    }
};

QTEST_GUILESS_MAIN(TestAIModelSelection)
#include "tst_aimodelselection.moc"
