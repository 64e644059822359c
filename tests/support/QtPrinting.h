#pragma once
// Qt texts in gtest's failure messages as readable text instead of bytes.

#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& texts, std::ostream* os)
{
    *os << "{ " << texts.join(QStringLiteral(" | ")).toStdString() << " }";
}
