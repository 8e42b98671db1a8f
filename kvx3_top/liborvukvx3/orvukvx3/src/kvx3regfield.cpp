#include "kvx3regfield.h"

#include "kvx3card.h"

bool KVX3ReadField(CKVX3Card& card, const KVX3RegField& field, uint32_t& value)
{
    return card.ReadRegister(field.reg, value, field.mask, field.shift);
}

bool KVX3WriteField(CKVX3Card& card, const KVX3RegField& field, uint32_t value)
{
    return card.WriteRegister(field.reg, value, field.mask, field.shift);
}
