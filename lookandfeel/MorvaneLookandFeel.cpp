#include "lookandfeel/MorvaneLookandFeel.h"

MorvaneLookandFeel::MorvaneLookandFeel() = default;
