/*
 * Forwards each yield request to the processor registered at that moment, looked up anew on every
 * call, and does nothing when the lookup gives null.
 */
#include "base/process/yield_processor.h"

namespace ovra {

Factory::AbstractFactory& GetYieldProcessorFactory() {
    // Built on first use, so an item constructed during static initialization in another source
    // file finds the factory ready.
    static Factory::AbstractFactory factory;
    return factory;
}

YieldProcessor* YieldProcessor::Instance() {
    return Factory::CurrentObject<YieldProcessor>(GetYieldProcessorFactory());
}

void Yield() {
    if (YieldProcessor* processor = YieldProcessor::Instance()) processor->Yield();
}

void Yield(const DateTime& time) {
    if (YieldProcessor* processor = YieldProcessor::Instance()) processor->Yield(time);
}

void Yield(Waitable& waitable) {
    if (YieldProcessor* processor = YieldProcessor::Instance()) processor->Yield(waitable);
}

void Yield(Waitable& waitable, const DateTime& time) {
    if (YieldProcessor* processor = YieldProcessor::Instance()) processor->Yield(waitable, time);
}

}  // namespace ovra
