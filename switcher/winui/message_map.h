// switcher/winui/message_map.h: tables that route window messages and commands to member handlers. Each
// class's table names its base class's table; a lookup walks from the most derived class to the base.
#pragma once

#include <windows.h>

#include <cstddef>

class CCmdTarget;

using VoidHandler = void (CCmdTarget::*)();
using CursorHandler = HCURSOR (CCmdTarget::*)();

struct MessageMapEntry {
    UINT message;      // WM_COMMAND for a command
    UINT commandId;    // the command's id; 0 for other messages
    VoidHandler onVoid = nullptr;
    CursorHandler onCursor = nullptr;
};

struct MessageMap {
    const MessageMap* base;
    const MessageMapEntry* entries;
    std::size_t count;

    const MessageMapEntry* Find(UINT message, UINT commandId) const;
};

class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;
    virtual const MessageMap* GetMessageMap() const;

    // Calls the handler for the message, if the class or a base class has one; false when none does.
    bool Dispatch(UINT message, UINT commandId, LRESULT& result);
};

template <class T>
MessageMapEntry OnMessage(UINT message, void (T::*handler)()) {
    return {message, 0, static_cast<VoidHandler>(handler), nullptr};
}

template <class T>
MessageMapEntry OnMessage(UINT message, HCURSOR (T::*handler)()) {
    return {message, 0, nullptr, static_cast<CursorHandler>(handler)};
}

template <class T>
MessageMapEntry OnCommand(UINT commandId, void (T::*handler)()) {
    return {WM_COMMAND, commandId, static_cast<VoidHandler>(handler), nullptr};
}
