#pragma once

#include <QValidator>
#include <cstddef>

// Holds an edit's text to a number of GBK bytes, the width of the record field it fills.
// Typing stops at the limit and a paste is cut to fit, always between characters: what
// would go beyond is dropped from the end of the newly entered text, just before the
// cursor, so the text already there stays whole.
class GbkLengthValidator : public QValidator
{
    Q_OBJECT

public:
    explicit GbkLengthValidator(std::size_t maxBytes, QObject* parent = nullptr);

    State validate(QString& input, int& pos) const override;

    // The text's length in GBK bytes.
    [[nodiscard]] static std::size_t GbkLength(const QString& text);

private:
    std::size_t m_maxBytes;
};
