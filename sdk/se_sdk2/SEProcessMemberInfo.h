/* SEProcessMember and SEProcessMemberInfo: the current process function as the host may ask for it.
 *
 * A member-operation reference is two words: the function word, which is the plain function the
 * host calls through `process_function`, and an adjustment word, 0 for every process function of
 * this library. Dispatcher opcode 13 answers the address of the library's one SEProcessMemberInfo,
 * shared by all instances: a later opcode 13 from any instance overwrites `member`. */
#ifndef SE_SDK2_SEPROCESSMEMBERINFO_H
#define SE_SDK2_SEPROCESSMEMBERINFO_H

#include "SEModuleRecord.h"
#include "se_call.h"

typedef struct SEProcessMember {
    SEProcessFunction function; /* equals SEModuleRecord::process_function */
    int32_t adjustment;         /* 0 */
} SEProcessMember;

SE_CHECK_OFFSET(SEProcessMember, function, 0);
SE_CHECK_OFFSET(SEProcessMember, adjustment, 4);
SE_CHECK_SIZE(SEProcessMember, 8);
SE_CHECK_STANDARD_LAYOUT(SEProcessMember);

typedef struct SEProcessMemberInfo {
    int32_t word0;           /* 1 */
    int32_t word1;           /* 8: the size of an SEProcessMember */
    SEProcessMember *member; /* the answering instance's process member */
    int32_t word3;           /* 1002 */
} SEProcessMemberInfo;

SE_CHECK_OFFSET(SEProcessMemberInfo, word0, 0);
SE_CHECK_OFFSET(SEProcessMemberInfo, word1, 4);
SE_CHECK_OFFSET(SEProcessMemberInfo, member, 8);
SE_CHECK_OFFSET(SEProcessMemberInfo, word3, 12);
SE_CHECK_SIZE(SEProcessMemberInfo, 16);
SE_CHECK_STANDARD_LAYOUT(SEProcessMemberInfo);

#endif
