// Set operations over register numbers and register lists: which registers two snapshots have
// in common, which appeared or disappeared, and which changed value.
#ifndef KVX3UTILSREGSETS_H
#define KVX3UTILSREGSETS_H

#include "kvx3enums.h"
#include "kvx3messages.h"

#include <iosfwd>
#include <string>

KVX3RegNumSet ToRegNumSet(const KVX3RegisterWrites& infos);
// One whole-register entry (value 0) per number, ascending.
KVX3RegisterWrites FromRegNumSet(const KVX3RegNumSet& registers);
bool GetRegNumChanges(const KVX3RegNumSet& before, const KVX3RegNumSet& after,
                      KVX3RegNumSet& gone, KVX3RegNumSet& kept, KVX3RegNumSet& added);
// The numbers of the registers whose value differs (masks and shifts ignored); true when any.
bool GetChangedRegisters(const KVX3RegisterWrites& before, const KVX3RegisterWrites& after,
                         KVX3RegNumSet& changed);

// The register's display name from the register catalogue.
std::string KVX3RegisterNumberToString(KVX3RegisterNumber reg);
// "[<count> regs: <name>, <name>, ...]" in ascending register order.
std::ostream& operator<<(std::ostream& out, const KVX3RegNumSet& registers);
std::string KVX3RegNumSetToString(const KVX3RegNumSet& registers);

#endif // KVX3UTILSREGSETS_H
