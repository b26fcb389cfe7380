#pragma once

// Registers the types that travel through queued signals, queued invocations
// and variants of the window, under every name form their signatures use.
// Called once by the program's entry and by the test programs; repeated
// calls are harmless.
void registerMetaTypes();
