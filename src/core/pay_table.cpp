/*
 * Awake publishes the component as the shared Instance, replacing any earlier one.
 */
#include "core/pay_table.h"

namespace slots {

Ref<PayTable> PayTable::Instance;

void PayTable::Awake() { Instance = Ref<PayTable>(std::static_pointer_cast<PayTable>(shared_from_this())); }

}  // namespace slots
