#include "devices/ui/GbkLengthValidator.h"

#include "core/GbkText.h"
#include "devices/DeviceRules.h"

GbkLengthValidator::GbkLengthValidator(std::size_t maxBytes, QObject* parent, Controls controls)
    : QValidator(parent), m_maxBytes(maxBytes), m_controls(controls)
{}

std::size_t GbkLengthValidator::GbkLength(const QString& text)
{
    return gbk::FromUtf8(text.toStdString()).size();
}

bool GbkLengthValidator::FitsCodePage(const QString& text)
{
    return gbk::FitsGbk(text.toStdString());
}

QValidator::State GbkLengthValidator::validate(QString& input, int& pos) const
{
    m_lastRefusal = Refusal::None;
    if (m_controls == Controls::Refused &&
        devrules::CheckName(input.toStdString()) == devrules::TextRule::ControlCharacter) {
        m_lastRefusal = Refusal::ControlCharacter;
        return Invalid;
    }
    if (!FitsCodePage(input)) {
        m_lastRefusal = Refusal::OutsideCodePage;
        return Invalid;
    }
    pos = std::clamp(pos, 0, static_cast<int>(input.size()));
    for (std::size_t length = GbkLength(input); length > m_maxBytes; length = GbkLength(input)) {
        if (pos == 0) {
            // Nothing entered before the cursor to drop: refuse the change instead.
            m_lastRefusal = Refusal::NoRoom;
            return Invalid;
        }
        // No GBK character takes more than two bytes, so this many can go at once and a
        // long paste is cut in a few steps; none lies outside the basic plane, so no
        // surrogate pair is split.
        const int drop = std::clamp(static_cast<int>((length - m_maxBytes) / 2), 1, pos);
        input.remove(pos - drop, drop);
        pos -= drop;
    }
    return Acceptable;
}
