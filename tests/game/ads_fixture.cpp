// The ads tests' stand-in for the garage's premio.
#include "ads_fixture.h"

namespace tq::ads_test {

TQ_TYPE(PremioReceiver) {
  return TypeBuilder<PremioReceiver>("PremioReceiver").message("premio", &PremioReceiver::premio);
}

}  // namespace tq::ads_test
