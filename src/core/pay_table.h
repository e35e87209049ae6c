// The machine's configuration holder lives with the paytable pages it builds; the machine and
// the scenes reach it by this name as well.
#pragma once

#include "paytable/pay_table.h"
