#pragma once

// Helpers that serve any window: each acts on the component or path it is
// handed and keeps no state.
namespace modMisc {}
