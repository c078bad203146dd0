#include "common/TextHelpers.h"

#include <iconv.h>

#include <cerrno>
#include <cmath>
#include <mutex>
#include <string>

namespace qhfb {

QString normalizeText(const QString& text) {
    static const QString fullDigits = QStringLiteral("１２３４５６７８９０");
    static const QString asciiDigits = QStringLiteral("1234567890");
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (u >= 1 && u <= 32) continue;
        if (u == 0x3000) continue;
        const qsizetype d = fullDigits.indexOf(c);
        if (d >= 0) {
            out += asciiDigits.at(d);
        } else if (u == 0x3002) {  // 。
            out += QLatin1Char('.');
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

// Converts one character to GB2312; returns an empty string when it has no GB2312 form.
std::string toGb2312(const QString& ch) {
    static std::mutex guard;
    static iconv_t cd = iconv_open("GB2312", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    const QByteArray in = ch.toUtf8();
    std::lock_guard<std::mutex> lock(guard);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* inPtr = const_cast<char*>(in.constData());
    size_t inLeft = static_cast<size_t>(in.size());
    char buf[16];
    char* outPtr = buf;
    size_t outLeft = sizeof buf;
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) return {};
    return std::string(buf, static_cast<size_t>(outPtr - buf));
}

char initialOf(int rowCell) {
    struct Range {
        char letter;
        int last;
    };
    static const Range table[] = {{'A', 1636}, {'B', 1832}, {'C', 2077}, {'D', 2273}, {'E', 2301},
                                  {'F', 2432}, {'G', 2593}, {'H', 2786}, {'J', 3105}, {'K', 3211},
                                  {'L', 3471}, {'M', 3634}, {'N', 3722}, {'O', 3729}, {'P', 3857},
                                  {'Q', 4026}, {'R', 4085}, {'S', 4389}, {'T', 4557}, {'W', 4683},
                                  {'X', 4924}, {'Y', 5248}, {'Z', 5589}};
    if (rowCell < 1601) return 0;
    for (const Range& r : table)
        if (rowCell <= r.last) return r.letter;
    return 0;
}

}  // namespace

QString GetPyChar(const QString& text) {
    // Convert character by character: a character outside GB2312 is dropped rather than
    // failing the whole conversion.
    std::string bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString ch = text.mid(i, 1);
        if (text.at(i).isHighSurrogate() && i + 1 < text.size()) ch = text.mid(i++, 2);
        if (ch.at(0).unicode() < 0x80) {
            bytes += static_cast<char>(ch.at(0).unicode());
            continue;
        }
        bytes += toGb2312(ch);
    }
    QString out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto b1 = static_cast<unsigned char>(bytes[i]);
        const auto b2 = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        if (b1 < 0xA0 || b2 < 0xA0) {
            if (b1 < 0x80) out += QLatin1Char(static_cast<char>(b1));
            continue;
        }
        const char letter = initialOf((b1 - 160) * 100 + (b2 - 160));
        if (letter) out += QLatin1Char(letter);
        ++i;
    }
    return out;
}

qsizetype charCount(const QString& text) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++n)
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
    return n;
}

QString leftChars(const QString& text, qsizetype n) {
    if (n <= 0) return QString();
    qsizetype i = 0;
    for (qsizetype chars = 0; i < text.size() && chars < n; ++i, ++chars)
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
    return text.left(i);
}

double roundHalfEven(double x) { return std::nearbyint(x); }

double tenthsMean(qint64 sumTenths, qint64 count, int digits) {
    qint64 scale = 1;
    for (int i = 0; i < digits; ++i) scale *= 10;
    // value * scale = sum * scale / (10 * count), rounded half to even in integers.
    const qint64 num = sumTenths * scale;
    const qint64 den = 10 * count;
    const bool neg = num < 0;
    const qint64 a = neg ? -num : num;
    qint64 q = a / den;
    const qint64 rem2 = 2 * (a % den);
    if (rem2 > den || (rem2 == den && (q % 2) != 0)) ++q;
    return static_cast<double>(neg ? -q : q) / static_cast<double>(scale);
}

}  // namespace qhfb
