#include "platform/Json.h"

#include <QJsonParseError>
#include <QLocale>
#include <charconv>
#include <cmath>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace cadrix::json {

double toReferenceSeconds(const QDateTime& date) {
    return double(date.toMSecsSinceEpoch()) / 1000.0 - double(kReferenceEpochOffset);
}

QDateTime fromReferenceSeconds(double seconds) {
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround((seconds + double(kReferenceEpochOffset)) * 1000.0)),
                                          Qt::UTC);
}

QString uuidText(const QUuid& uuid) { return uuid.toString(QUuid::WithoutBraces).toUpper(); }

QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }
QByteArray compact(const QJsonArray& array) { return QJsonDocument(array).toJson(QJsonDocument::Compact); }

namespace {

// Plain text of a string (nothing in it to escape) as UTF-8; text in ASCII is copied unit by unit,
// without a converted copy of its own.
void appendPlain(QByteArray& out, const char16_t* begin, const char16_t* end, bool ascii) {
    if (begin == end)
        return;
    if (!ascii) {
        out.append(QStringView(begin, end).toUtf8());
        return;
    }
    const qsizetype at = out.size();
    out.resize(at + (end - begin));
    char* to = out.data() + at;
    const char16_t* p = begin;
#ifdef __SSE2__
    for (; end - p >= 16; p += 16, to += 16) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(low, high));
    }
#endif
    for (; p != end; ++p)
        *to++ = char(*p);
}

#ifdef __SSE2__
// Whether the eight units at `p` are printable ASCII other than a quote or a backslash: text that
// goes out as it is.
bool plainBlock(const char16_t* p) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed comparisons: units from 0x8000 up count as below the space.
    const __m128i special = _mm_or_si128(
        _mm_or_si128(_mm_cmplt_epi16(units, _mm_set1_epi16(0x20)), _mm_cmpgt_epi16(units, _mm_set1_epi16(0x7f))),
        _mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16('"')), _mm_cmpeq_epi16(units, _mm_set1_epi16('\\'))));
    return _mm_movemask_epi8(special) == 0;
}
#endif

} // namespace

void appendString(QByteArray& out, const QString& text) {
    static const char hex[] = "0123456789abcdef";
    const auto appendEscape = [&out](char16_t u) {
        out.append("\\u");
        for (int shift = 12; shift >= 0; shift -= 4)
            out.append(hex[(u >> shift) & 0xf]);
    };
    out.append('"');
    const char16_t* const begin = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* const end = begin + text.size();
    const char16_t* run = begin;
    bool ascii = true; // whether the run so far is ASCII
    for (const char16_t* p = begin; p != end; ++p) {
#ifdef __SSE2__
        while (end - p >= 8 && plainBlock(p))
            p += 8;
        if (p == end)
            break;
#endif
        const char16_t u = *p;
        if (u >= 0x20 && u < 0x80 && u != '"' && u != '\\')
            continue;
        if (u >= 0x80 && !QChar::isSurrogate(u)) {
            ascii = false;
            continue;
        }
        if (QChar::isHighSurrogate(u) && p + 1 != end && QChar::isLowSurrogate(p[1])) {
            ++p; // a character outside the Basic Multilingual Plane: written as UTF-8 like the rest
            ascii = false;
            continue;
        }
        appendPlain(out, run, p, ascii); // the plain text before this unit, in one piece
        run = p + 1;
        ascii = true;
        switch (u) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        default: appendEscape(u); // other control characters and lone surrogates
        }
    }
    appendPlain(out, run, end, ascii);
    out.append('"');
}

void appendNumber(QByteArray& out, double value) {
    if (!std::isfinite(value)) {
        out.append("null"); // as the JSON writer does: JSON has no infinities
        return;
    }
    // Below 1e15 the shortest form of the standard library is the JSON writer's, digit for digit
    // and in the choice between plain and exponent notation, at a fraction of its cost (the
    // engagement and node files write one or two numbers per record). Larger numbers, where the
    // writer pads its digits with zeros, and a negative zero, which it writes as 0, go through it.
    if (std::fabs(value) < 1e15 && !(value == 0 && std::signbit(value))) {
        char digits[32];
        const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
        out.append(digits, written.ptr - digits);
        return;
    }
    out.append(QByteArray::number(value, 'g', QLocale::FloatingPointShortest));
}

void appendInteger(QByteArray& out, qint64 value) {
    char digits[24];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, written.ptr - digits);
}

std::optional<QJsonDocument> parse(const QByteArray& bytes) {
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return doc;
}

std::optional<qint64> integerValue(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    // Qt converts only a whole number within the 64-bit range and otherwise hands back the
    // fallback: two different fallbacks tell a fraction or an out-of-range number from a value.
    const qint64 integer = value.toInteger(0);
    if (integer != value.toInteger(1))
        return std::nullopt;
    return integer;
}

std::optional<QDateTime> dateValue(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    // A date is held as 64-bit milliseconds since 1970; a number beyond that is no date.
    const double milliseconds = (value.toDouble() + double(kReferenceEpochOffset)) * 1000.0;
    if (!(milliseconds >= -9223372036854775808.0 && milliseconds < 9223372036854775808.0))
        return std::nullopt;
    const QDateTime date = fromReferenceSeconds(value.toDouble());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<QString> stringValue(const QJsonValue& value) {
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

StrictObject::StrictObject(const QJsonValue& value) {
    if (value.isObject())
        m_object = value.toObject();
    else
        m_ok = false;
}

QJsonValue StrictObject::required(const QString& key) {
    const auto it = m_object.constFind(key);
    if (it == m_object.constEnd()) {
        m_ok = false;
        return QJsonValue(QJsonValue::Undefined);
    }
    return *it;
}

QJsonValue StrictObject::value(const QString& key) { return required(key); }

QString StrictObject::string(const QString& key) {
    const QJsonValue v = required(key);
    if (!v.isString()) {
        m_ok = false;
        return {};
    }
    return v.toString();
}

qint64 StrictObject::integer(const QString& key) {
    const std::optional<qint64> i = integerValue(required(key));
    if (!i) {
        m_ok = false;
        return 0;
    }
    return *i;
}

double StrictObject::number(const QString& key) {
    const QJsonValue v = required(key);
    if (!v.isDouble()) {
        m_ok = false;
        return 0;
    }
    return v.toDouble();
}

bool StrictObject::boolean(const QString& key) {
    const QJsonValue v = required(key);
    if (!v.isBool()) {
        m_ok = false;
        return false;
    }
    return v.toBool();
}

QDateTime StrictObject::date(const QString& key) {
    const std::optional<QDateTime> date = dateValue(required(key));
    if (!date) {
        m_ok = false;
        return {};
    }
    return *date;
}

QUuid StrictObject::uuid(const QString& key) {
    const QString text = string(key);
    const QUuid id = QUuid::fromString(text);
    if (id.isNull() && m_ok) {
        m_ok = false;
        return {};
    }
    return id;
}

QStringList StrictObject::stringList(const QString& key) {
    const QJsonValue v = required(key);
    auto list = decodeArray<QString>(v, stringValue);
    if (!list) {
        m_ok = false;
        return {};
    }
    return *list;
}

QJsonObject StrictObject::objectValue(const QString& key) {
    const QJsonValue v = required(key);
    if (!v.isObject()) {
        m_ok = false;
        return {};
    }
    return v.toObject();
}

QJsonArray StrictObject::array(const QString& key) {
    const QJsonValue v = required(key);
    if (!v.isArray()) {
        m_ok = false;
        return {};
    }
    return v.toArray();
}

std::optional<QString> StrictObject::optionalString(const QString& key) {
    const QJsonValue v = m_object.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString()) {
        m_ok = false;
        return std::nullopt;
    }
    return v.toString();
}

std::optional<qint64> StrictObject::optionalInteger(const QString& key) {
    const QJsonValue v = m_object.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    const std::optional<qint64> i = integerValue(v);
    if (!i)
        m_ok = false;
    return i;
}

std::optional<double> StrictObject::optionalNumber(const QString& key) {
    const QJsonValue v = m_object.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isDouble()) {
        m_ok = false;
        return std::nullopt;
    }
    return v.toDouble();
}

std::optional<bool> StrictObject::optionalBoolean(const QString& key) {
    const QJsonValue v = m_object.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isBool()) {
        m_ok = false;
        return std::nullopt;
    }
    return v.toBool();
}

std::optional<QDateTime> StrictObject::optionalDate(const QString& key) {
    const QJsonValue v = m_object.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    const std::optional<QDateTime> date = dateValue(v);
    if (!date)
        m_ok = false;
    return date;
}

} // namespace cadrix::json
