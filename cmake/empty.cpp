// Placeholder so the core library has a source before the first unit lands.
