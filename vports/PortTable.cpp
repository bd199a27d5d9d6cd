/*
 * Keeps the ports in a singly linked list that owns its entries; freeing one releases only its
 * memory, so a running bridge has to be ended beforehand.
 */
#include "vports/PortTable.h"

#include "core/GbkText.h"

PortTable g_portTable;

PortTable::~PortTable()
{
    Clear();
}

void PortTable::InsertPortEntry(std::unique_ptr<VirtualPortEntry> entry)
{
    entry->next = m_head;
    m_head = entry.release();
}

VirtualPortEntry* PortTable::FindPortEntry(std::string_view name) const
{
    for (VirtualPortEntry* e = m_head; e; e = e->next) {
        if (gbk::FieldText(e->portName, sizeof e->portName) == name) {
            return e;
        }
    }
    return nullptr;
}

void PortTable::RemovePortEntry(VirtualPortEntry* entry)
{
    // link is the address of the pointer leading to the entry, m_head or some next, so the head
    // needs no special case. An entry not in the list is left alone.
    for (VirtualPortEntry** link = &m_head; *link; link = &(*link)->next) {
        if (*link == entry) {
            *link = entry->next;
            delete entry;
            return;
        }
    }
}

void PortTable::Clear()
{
    while (m_head) {
        VirtualPortEntry* next = m_head->next;
        delete m_head;
        m_head = next;
    }
}

int PortTable::Count() const
{
    int n = 0;
    for (VirtualPortEntry* e = m_head; e; e = e->next) {
        ++n;
    }
    return n;
}
