// The one anatomy of the enumeration-text tables: rows of value, enumerator name and display
// text, looked up by value.
#ifndef KVX3UTILSENUMTEXT_H
#define KVX3UTILSENUMTEXT_H

#include <cstddef>
#include <cstdint>
#include <string>

struct KVX3EnumText
{
    uint32_t value;
    const char* name;
    const char* display;
};

// A row whose name is the enumerator's own spelling.
#define KVX3_ENUM_TEXT(enumerator, display) {enumerator, #enumerator, display}

template <size_t N>
const KVX3EnumText* KVX3FindEnumText(const KVX3EnumText (&table)[N], uint32_t value)
{
    for (const KVX3EnumText& row : table)
        if (row.value == value)
            return &row;
    return nullptr;
}

// The name (flag false) or display text (flag true) of a value; `unknown` for other values.
template <size_t N>
std::string KVX3EnumTextOf(const KVX3EnumText (&table)[N], uint32_t value, bool display,
                           const char* unknown = "")
{
    const KVX3EnumText* row = KVX3FindEnumText(table, value);
    if (!row)
        return unknown;
    return display ? row->display : row->name;
}

#endif // KVX3UTILSENUMTEXT_H
