#include "feeds/WeatherClient.h"

#include "sky/AstroState.h"

// Until the reader is written the weather answers "no data": the state is left as it was.
void WeatherClient::fetchWeather (double, double, AstroState&) {}
