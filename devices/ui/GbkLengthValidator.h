#pragma once

#include <QValidator>
#include <cstddef>

// Holds an edit's text to what a GBK record field of a number of bytes can keep. Typing
// stops at the limit and a paste is cut to fit, always between characters: what would go
// beyond is dropped from the end of the newly entered text, just before the cursor, so the
// text already there stays whole. A change that brings in a character GBK does not have
// (an emoji) is refused whole, since it could only be saved as '?', and so is one that
// brings in a control character where the field refuses them; LastRefusal then tells the
// edit's owner why, and the edit signals inputRejected.
class GbkLengthValidator : public QValidator
{
    Q_OBJECT

public:
    enum class Refusal
    {
        None,
        NoRoom,           // the field is full and nothing new could be dropped
        OutsideCodePage,  // a character GBK cannot hold
        ControlCharacter, // a line end, a tab, an escape, where controls are refused
    };

    enum class Controls
    {
        Taken,
        Refused,
    };

    explicit GbkLengthValidator(std::size_t maxBytes, QObject* parent = nullptr,
                                Controls controls = Controls::Taken);

    State validate(QString& input, int& pos) const override;

    // Why the latest change was refused (None when it was taken).
    [[nodiscard]] Refusal LastRefusal() const { return m_lastRefusal; }

    // The text's length in GBK bytes.
    [[nodiscard]] static std::size_t GbkLength(const QString& text);
    // True when every character of the text has a GBK code.
    [[nodiscard]] static bool FitsCodePage(const QString& text);

private:
    std::size_t m_maxBytes;
    Controls m_controls;
    mutable Refusal m_lastRefusal = Refusal::None;
};
