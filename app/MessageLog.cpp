#include "app/MessageLog.h"

#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextCursor>

namespace {

// The buffer keeps the lines' CR LF; the pane shows them as line breaks.
QString ForDisplay(QString text)
{
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

} // namespace

void MessageLog::SetPane(QPlainTextEdit* pane)
{
    m_pane = pane;
    m_paneMatchesBuffer = pane->toPlainText() == ForDisplay(m_buffer);
    QObject::connect(pane, &QPlainTextEdit::textChanged, pane, [this] {
        if (!m_writing) {
            m_paneMatchesBuffer = false;
        }
    });
}

void MessageLog::Append(const QString& text)
{
    AppendWithoutScroll(text);
    // Posted, not sent: the pane scrolls after every line of the command is shown.
    QPointer<QPlainTextEdit> pane = m_pane;
    QMetaObject::invokeMethod(
        pane,
        [pane] {
            if (pane) {
                pane->verticalScrollBar()->setValue(pane->verticalScrollBar()->maximum());
            }
        },
        Qt::QueuedConnection);
}

void MessageLog::AppendWithoutScroll(const QString& text)
{
    m_buffer += text;
    Show(text);
}

void MessageLog::Clear()
{
    m_buffer.clear();
    m_writing = true;
    m_pane->clear();
    m_writing = false;
    m_paneMatchesBuffer = true;
}

void MessageLog::Show(const QString& added)
{
    m_writing = true;
    if (m_paneMatchesBuffer) {
        QTextCursor end(m_pane->document());
        end.movePosition(QTextCursor::End);
        end.insertText(ForDisplay(added));
    } else {
        m_pane->setPlainText(ForDisplay(m_buffer));
        m_paneMatchesBuffer = true;
    }
    m_writing = false;
    // Showing the whole text leaves the pane's view at the top.
    m_pane->verticalScrollBar()->setValue(0);
}
