/*
 * Reads an OscArg by the type it holds: a number comes out as a double, text as a pointer into the
 * argument itself, valid only while that argument lives unchanged.
 */
#include "osc_message.h"

#include <cmath>
#include <type_traits>

namespace spoolwave {

std::optional<double> oscNumber(const OscArg& arg) {
    return std::visit(
        [](const auto& value) -> std::optional<double> {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_arithmetic_v<T>) {
                const double number = static_cast<double>(value);
                // NaN and infinities count as no number, so callers can clamp and truncate the
                // result.
                if (std::isfinite(number))
                    return number;
            }
            return std::nullopt;
        },
        arg);
}

const std::string* oscText(const OscArg& arg) { return std::get_if<std::string>(&arg); }

}  // namespace spoolwave
