/*
 * A function-local static gives one process-wide instance, made on first call.
 */
#include "platform/Services.h"

namespace compactra {

Services& Services::instance()
{
    static Services services;
    return services;
}

} // namespace compactra
