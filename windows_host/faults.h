/*
 * faults.h - a structured exception that the module does not handle itself
 * ends the host with a FAULT frame naming the call and the exception code,
 * never with a debugger or a silent death.
 */
#ifndef WINDOWS_HOST_FAULTS_H
#define WINDOWS_HOST_FAULTS_H

#include <stdint.h>

/* The call under way (IHP_CALL_...), named by a FAULT frame. */
extern volatile uint16_t currentCall;

void faults_install(void);

#endif
