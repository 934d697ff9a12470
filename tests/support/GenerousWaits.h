#pragma once

// Put in front of every test source (tests/CMakeLists.txt): the QTRY_* forms without a time-out
// of their own wait up to a minute, not Qt's 5 seconds. What they wait for runs on worker threads,
// behind the network or on the event loop, which a loaded machine holds back for seconds; a
// passing wait ends as soon as its condition holds, so it costs nothing more. A failing one ends
// at the time-out (Qt's own forms wait twice as long again to tell how much more time would have
// done).

#include <QtTest/qtestcase.h>

namespace cadrix::test {
inline constexpr int kGenerousWaitMs = 60'000;
} // namespace cadrix::test

#define CADRIX_TRY_WAIT(condition)                                                                           \
    (void)QTest::qWaitFor(                                                                                   \
        [&]() -> bool { return (QTest::runningTest() && QTest::currentTestFailed()) || bool(condition); },   \
        cadrix::test::kGenerousWaitMs)

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr)                                                                                    \
    do {                                                                                                     \
        CADRIX_TRY_WAIT(expr);                                                                               \
        QVERIFY(expr);                                                                                       \
    } while (false)

#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression)                                                                \
    do {                                                                                                     \
        CADRIX_TRY_WAIT(expr);                                                                               \
        QVERIFY2(expr, messageExpression);                                                                   \
    } while (false)

#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected)                                                                         \
    do {                                                                                                     \
        CADRIX_TRY_WAIT((expr) == (expected));                                                               \
        QCOMPARE(expr, expected);                                                                            \
    } while (false)

#define CADRIX_TRY_COMPARE_OP(left, right, op, check)                                                        \
    do {                                                                                                     \
        CADRIX_TRY_WAIT((left)op(right));                                                                    \
        check(left, right);                                                                                  \
    } while (false)

#undef QTRY_COMPARE_EQ
#define QTRY_COMPARE_EQ(left, right) CADRIX_TRY_COMPARE_OP(left, right, ==, QCOMPARE_EQ)
#undef QTRY_COMPARE_NE
#define QTRY_COMPARE_NE(left, right) CADRIX_TRY_COMPARE_OP(left, right, !=, QCOMPARE_NE)
#undef QTRY_COMPARE_LT
#define QTRY_COMPARE_LT(left, right) CADRIX_TRY_COMPARE_OP(left, right, <, QCOMPARE_LT)
#undef QTRY_COMPARE_LE
#define QTRY_COMPARE_LE(left, right) CADRIX_TRY_COMPARE_OP(left, right, <=, QCOMPARE_LE)
#undef QTRY_COMPARE_GT
#define QTRY_COMPARE_GT(left, right) CADRIX_TRY_COMPARE_OP(left, right, >, QCOMPARE_GT)
#undef QTRY_COMPARE_GE
#define QTRY_COMPARE_GE(left, right) CADRIX_TRY_COMPARE_OP(left, right, >=, QCOMPARE_GE)
