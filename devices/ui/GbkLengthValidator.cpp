#include "devices/ui/GbkLengthValidator.h"

#include "core/GbkText.h"

GbkLengthValidator::GbkLengthValidator(std::size_t maxBytes, QObject* parent)
    : QValidator(parent), m_maxBytes(maxBytes)
{}

std::size_t GbkLengthValidator::GbkLength(const QString& text)
{
    return gbk::FromUtf8(text.toStdString()).size();
}

QValidator::State GbkLengthValidator::validate(QString& input, int& pos) const
{
    pos = std::clamp(pos, 0, static_cast<int>(input.size()));
    for (std::size_t length = GbkLength(input); length > m_maxBytes; length = GbkLength(input)) {
        if (pos == 0) {
            // Nothing entered before the cursor to drop: refuse the change instead.
            return Invalid;
        }
        // No character takes more than three bytes here (one the code page lacks
        // becomes one '?' per UTF-8 byte), so this many can go at once and a long
        // paste is cut in a few steps.
        int drop = std::clamp(static_cast<int>((length - m_maxBytes) / 3), 1, pos);
        // Never leave half of a surrogate pair.
        if (drop < pos && input.at(pos - drop).isLowSurrogate()) {
            ++drop;
        }
        input.remove(pos - drop, drop);
        pos -= drop;
    }
    return Acceptable;
}
