#include "controls/IpAddressEdit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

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
        part->setValidator(new QIntValidator(0, 255, part));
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
        address = (address << 8) | (part->text().toUInt() & 0xFFu);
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
    // Three digits complete a part: go on to the next, as the address fields do.
    if (index < 3 && m_parts[static_cast<std::size_t>(index)]->text().size() == 3) {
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
            if (key->text() == QLatin1String(".") && i < 3) {
                m_parts[static_cast<std::size_t>(i + 1)]->setFocus();
                m_parts[static_cast<std::size_t>(i + 1)]->selectAll();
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
