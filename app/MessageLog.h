#pragma once

#include "uicommon/LogChannel.h"

#include <QString>

class QPlainTextEdit;

// One log channel: a text buffer that only grows (until cleared) and the pane that
// shows it. Every write shows the whole buffer in the pane, so text the user typed into
// the pane is gone after the next write. When the pane still shows exactly the buffer,
// only the new text is added to it: a long log does not get laid out again per line.
class MessageLog final : public LogChannel
{
public:
    MessageLog() = default;

    void SetPane(QPlainTextEdit* pane);
    QPlainTextEdit* Pane() const { return m_pane; }

    // Adds the text, shows the buffer, and scrolls the pane to its end once the current
    // command has returned to the event loop.
    void Append(const QString& text) override;
    // The same without the scroll: the pane shows the beginning of the log.
    void AppendWithoutScroll(const QString& text) override;
    void Clear();

    const QString& Buffer() const { return m_buffer; }

private:
    void Show(const QString& added);

    QString m_buffer;
    QPlainTextEdit* m_pane = nullptr;
    bool m_paneMatchesBuffer = true;
    bool m_writing = false;
};
