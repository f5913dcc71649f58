#include "feeds/SwpcClient.h"

#include "sky/AstroState.h"

// Until the readers are written every product answers "no data": the state is left as it was.
void SwpcClient::fetchSolarWind (AstroState&) {}
void SwpcClient::fetchMagField (AstroState&) {}
void SwpcClient::fetchKpIndex (AstroState&) {}
void SwpcClient::fetchXrayFlux (AstroState&) {}
void SwpcClient::fetchSolarCycle (AstroState&) {}
