// TEMPORARY: an empty ads host until the ad controllers land.
#include "ads/ads_host.h"

namespace tq {

GameObject& make_gdpr_template() { return create_template("GDPR"); }

}  // namespace tq
