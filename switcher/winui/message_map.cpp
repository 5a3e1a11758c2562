// switcher/winui/message_map.cpp
#include "message_map.h"

const MessageMapEntry* MessageMap::Find(UINT message, UINT commandId) const {
    // The first match wins, so a derived class's entry hides its base's entry for the same message
    // and id.
    for (const MessageMap* map = this; map; map = map->base)
        for (std::size_t i = 0; i < map->count; ++i)
            if (map->entries[i].message == message && map->entries[i].commandId == commandId) return &map->entries[i];
    return nullptr;
}

const MessageMap* CCmdTarget::GetMessageMap() const {
    // No entries and a null base, so a walk that reaches this table ends here.
    static const MessageMap map{nullptr, nullptr, 0};
    return &map;
}

bool CCmdTarget::Dispatch(UINT message, UINT commandId, LRESULT& result) {
    const MessageMapEntry* entry = GetMessageMap()->Find(message, commandId);
    // With no handler, result keeps the caller's value; only a true return means it was set.
    if (!entry) return false;
    if (entry->onCursor) {
        result = reinterpret_cast<LRESULT>((this->*entry->onCursor)());
    } else {
        (this->*entry->onVoid)();
        result = 0;
    }
    return true;
}
