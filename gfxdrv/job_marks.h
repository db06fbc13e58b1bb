#pragma once
// The busy mark a job sets on its virtual printer's table entry, cleared
// only by the job that set it.
struct DeviceContext;

void SetBusyMark(DeviceContext* dc);
void ClearBusyMark(DeviceContext* dc);
