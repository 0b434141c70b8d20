// libFuzzer target: one product's (or variation's) JSON, as publishing loads it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "woo/WooRecordJson.h"
#include "woo/catalogue/TWooProduct.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tobrix::TWooProduct product;
    try {
        product.LoadFromJSON(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const tobrix::EWooJSONTypeError&) {
        // The loader's documented refusal of a member of the wrong type.
    }
    return 0;
}
