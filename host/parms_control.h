// Control of the key-value utility's stand-in. It takes a null text as an empty
// one, where the platform's utility reads through the pointer: tests count them.
#pragma once

namespace host {

// Null texts handed to str_parms_create_str since parms_reset.
int parms_null_texts();
void parms_reset();

}  // namespace host
