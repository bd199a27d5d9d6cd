#pragma once

#include <QFrame>
#include <array>
#include <cstdint>

class QLineEdit;

// An IPv4 address field of four numbers from 0 to 255. A number above 255 typed into a
// part becomes 255 at once, and OutOfRange says so for the host to tell the user. A blank
// part counts as 0, so a blank field reads as the address 0 and the text "0.0.0.0".
class IpAddressEdit : public QFrame
{
    Q_OBJECT

public:
    explicit IpAddressEdit(QWidget* parent = nullptr);

    // The address, most significant byte first.
    [[nodiscard]] std::uint32_t Address() const;
    void SetAddress(std::uint32_t address);
    [[nodiscard]] bool IsBlank() const;
    void Clear();
    // The four parts joined by dots, as the field reads.
    [[nodiscard]] QString Text() const;

    // The edit of part i (0 to 3), for keyboard navigation and tests.
    QLineEdit* Part(int i) const { return m_parts[static_cast<std::size_t>(i)]; }

signals:
    // A typed number was above 255 and is now 255; the explanation is for the user.
    void OutOfRange(const QString& explanation);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void OnPartEdited(int index);

    std::array<QLineEdit*, 4> m_parts{};
};
