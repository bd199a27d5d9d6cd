#pragma once

#include "core/UniqueFd.h"
#include "protocols/pair/LineNotice.h"

#include <optional>
#include <string>

// Watches the notice the pair daemon keeps for the bridge's end of a pair
// (protocols/pair/LineNotice.h): an inotify descriptor on its folder wakes the bridge's wait
// whenever the application on the other end changes its line settings or flushes.
// A device that is not a pair end has no notice folder; Fd() is then -1.
class LineWatch
{
public:
    // devicePath: the path the bridge opened ($VCOM_DIR/CON5).
    void Start(const std::string& devicePath);

    int Fd() const { return m_inotify.Get(); }

    // After a wait reported Fd(): drains its events; true when the notice was replaced.
    [[nodiscard]] bool Woken();

    // The notice as it is now, if there is one that reads well.
    [[nodiscard]] std::optional<LineNotice> Read() const;

private:
    UniqueFd m_inotify;
    std::string m_path;
    std::string m_name;
};
