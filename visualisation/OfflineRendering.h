#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** True while the processor renders offline in Adobe Audition or Premiere Pro, the hosts in
    which the views stop updating during an offline render. */
bool isRenderingOfflineInAdobeHost (const juce::AudioProcessor& processor);
