/*
 * The host is checked only for non-realtime processing, so realtime playback returns false without
 * building a PluginHostType.
 */
#include "visualisation/OfflineRendering.h"

bool isRenderingOfflineInAdobeHost (const juce::AudioProcessor& processor)
{
    if (! processor.isNonRealtime())
        return false;
    const juce::PluginHostType host;
    return host.isAdobeAudition() || host.isPremiere();
}
