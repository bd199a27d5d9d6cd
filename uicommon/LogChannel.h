#pragma once

class QString;

// A log the commands write their outcome lines to. The main frame holds two, the device
// log and the port log; a command sees only this.
class LogChannel
{
public:
    // Adds the text and scrolls the log to its end once the current command has
    // returned to the event loop.
    virtual void Append(const QString& text) = 0;
    // The same without the scroll: the log shows its beginning.
    virtual void AppendWithoutScroll(const QString& text) = 0;

protected:
    ~LogChannel() = default;
};
