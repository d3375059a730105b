#pragma once

#include <QByteArray>
#include <QString>
#include <cctype>
#include <ostream>
#include <string>
#include <string_view>

// Readable values in GoogleTest messages and parameterised test names: Qt
// strings print as quoted text instead of raw object bytes. Found by argument-
// dependent lookup, so they live in the global namespace beside QString.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray& b, std::ostream* os) { *os << '"' << b.toStdString() << '"'; }

// A parameterised test's name made from any text: letters and digits stay,
// every other character becomes '_' (GoogleTest allows nothing else), and an
// empty text reads "empty".
inline std::string testNameFrom(std::string_view text)
{
    std::string name;
    for (const char c : text)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name.empty() ? std::string("empty") : name;
}

// The name generator for tables whose cases carry a `name`:
//   INSTANTIATE_TEST_SUITE_P(Kinds, ParserTable, ::testing::Values(...), CaseName());
struct CaseName {
    template <typename Info>
    std::string operator()(const Info& info) const
    {
        return testNameFrom(info.param.name);
    }
};
