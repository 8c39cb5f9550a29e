#pragma once
// The standard streams, as Maya's stream header provides them.

#include <iostream>
