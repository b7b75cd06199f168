/*
 * Keeps element names as a linked list of heap entries, newest on top; a popped entry belongs to
 * the caller, and vond_xml_stack_free deletes every entry still on the stack.
 */
#include "runtime/xml_stack.h"

#include <cstring>

void vond_xml_stack_push(vond_xml_stack_entry **top, const char *name) {
    vond_xml_stack_entry *entry = new vond_xml_stack_entry;
    strncpy(entry->name, name ? name : "", sizeof entry->name - 1);
    entry->name[sizeof entry->name - 1] = 0;
    entry->next = *top;
    *top = entry;
}

vond_xml_stack_entry *vond_xml_stack_pop(vond_xml_stack_entry **top) {
    vond_xml_stack_entry *entry = *top;
    if (entry) *top = entry->next;
    return entry;
}

void vond_xml_stack_free(vond_xml_stack_entry **top) {
    while (vond_xml_stack_entry *entry = vond_xml_stack_pop(top))
        delete entry;
}
