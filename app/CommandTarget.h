#pragma once

#include <span>

// Something that handles commands by id. Each class lists its handlers in a command
// map, and OnCmdMsg offers an id to that map: true when a handler ran.
class CommandTarget
{
public:
    virtual ~CommandTarget() = default;
    virtual bool OnCmdMsg(int id) = 0;
};

template <class T> struct CommandMapEntry
{
    int id;
    void (T::*handler)();
};

template <class T> bool DispatchCommand(T& target, std::span<const CommandMapEntry<T>> map, int id)
{
    for (const CommandMapEntry<T>& entry : map) {
        if (entry.id == id) {
            (target.*entry.handler)();
            return true;
        }
    }
    return false;
}
