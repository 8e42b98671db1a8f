// Product identification as the maker's utility library provides it.
#pragma once

#include <string>

class CProductID {
public:
    // The unit's identification text: the ORVU_PRODUCT_ID environment setting, or the default
    // product name when it is not set.
    static std::string getProductID();
    static const char *defaultProductID();
};
