#include "controls/IpAddressEdit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <algorithm>

namespace {

constexpr unsigned MaxPart = 255;

} // namespace

IpAddressEdit::IpAddressEdit(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(0);
    for (int i = 0; i < 4; ++i) {
        auto* part = new QLineEdit(this);
        part->setFrame(false);
        part->setAlignment(Qt::AlignCenter);
        part->setMaxLength(3);
        // Digits only; a number above 255 is bounded as it is typed (OnPartEdited).
        part->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,3}")), part));
        part->installEventFilter(this);
        part->setObjectName(QStringLiteral("part%1").arg(i));
        connect(part, &QLineEdit::textEdited, this, [this, i] { OnPartEdited(i); });
        m_parts[static_cast<std::size_t>(i)] = part;
        layout->addWidget(part, 1);
        if (i < 3) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setAlignment(Qt::AlignCenter);
            layout->addWidget(dot);
        }
    }
    setFocusProxy(m_parts[0]);
}

std::uint32_t IpAddressEdit::Address() const
{
    std::uint32_t address = 0;
    for (const QLineEdit* part : m_parts) {
        address = (address << 8) | std::min(part->text().toUInt(), MaxPart);
    }
    return address;
}

void IpAddressEdit::SetAddress(std::uint32_t address)
{
    for (int i = 0; i < 4; ++i) {
        const unsigned byte = (address >> (8 * (3 - i))) & 0xFFu;
        m_parts[static_cast<std::size_t>(i)]->setText(QString::number(byte));
    }
}

bool IpAddressEdit::IsBlank() const
{
    for (const QLineEdit* part : m_parts) {
        if (!part->text().isEmpty()) {
            return false;
        }
    }
    return true;
}

void IpAddressEdit::Clear()
{
    for (QLineEdit* part : m_parts) {
        part->clear();
    }
}

QString IpAddressEdit::Text() const
{
    const std::uint32_t a = Address();
    return QStringLiteral("%1.%2.%3.%4")
        .arg((a >> 24) & 0xFF)
        .arg((a >> 16) & 0xFF)
        .arg((a >> 8) & 0xFF)
        .arg(a & 0xFF);
}

void IpAddressEdit::OnPartEdited(int index)
{
    QLineEdit* part = m_parts[static_cast<std::size_t>(index)];
    // A part holds one byte: a larger number becomes 255 at once, and the host tells the
    // user, so what the field shows is always what it reads.
    if (const unsigned typed = part->text().toUInt(); typed > MaxPart) {
        part->setText(QString::number(MaxPart));
        emit OutOfRange(tr("%1 超出范围：地址的每一段只能是 0 到 255，已改为 255。").arg(typed));
    }
    // Three digits complete a part: go on to the next, as the address fields do.
    if (index < 3 && part->text().size() == 3) {
        m_parts[static_cast<std::size_t>(index + 1)]->setFocus();
        m_parts[static_cast<std::size_t>(index + 1)]->selectAll();
    }
}

bool IpAddressEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        for (int i = 0; i < 4; ++i) {
            QLineEdit* part = m_parts[static_cast<std::size_t>(i)];
            if (watched != part) {
                continue;
            }
            if (key->text() == QLatin1String(".")) {
                // A dot ends a part that has a number; in an empty one (just moved to
                // after three digits) it is the dot the user typed next, and is dropped.
                if (i < 3 && !part->text().isEmpty()) {
                    m_parts[static_cast<std::size_t>(i + 1)]->setFocus();
                    m_parts[static_cast<std::size_t>(i + 1)]->selectAll();
                }
                return true;
            }
            if (key->key() == Qt::Key_Backspace && part->text().isEmpty() && i > 0) {
                m_parts[static_cast<std::size_t>(i - 1)]->setFocus();
                return true;
            }
        }
    }
    return QFrame::eventFilter(watched, event);
}

void IpAddressEdit::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        setBackgroundRole(isEnabled() ? QPalette::Base : QPalette::Window);
    }
    QFrame::changeEvent(event);
}
