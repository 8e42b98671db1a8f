/*
 * Supplies the product identification text, treating an empty ORVU_PRODUCT_ID like an unset one.
 */
#include "CProductID.h"

#include <cstdlib>

const char *CProductID::defaultProductID()
{
    return "Tintora Tavo";
}

std::string CProductID::getProductID()
{
    const char *id = getenv("ORVU_PRODUCT_ID");
    return (id && *id) ? std::string(id) : std::string(defaultProductID());
}
