import { parseNonNegative } from "../../shared/args";

/**
 * Seeded secrets and timings, read from the environment so nothing secret is fixed in code.
 * The defaults are documented in sim/README.md; they exist only to make local demos work.
 */
export interface PlatformSettings {
  userPassword: string;
  mfaSecret: string;
  recoveryCodes: string[];
  accessTtlS: number;
  refreshTtlS: number;
  /** Delay of the support team's automatic reply; 0 turns it off. */
  supportReplyMs: number;
}

export function settingsFromEnv(env: NodeJS.ProcessEnv): PlatformSettings {
  return {
    userPassword: env.SIM_USER_PASSWORD || "norb-demo-password",
    mfaSecret: env.SIM_MFA_SECRET || "JBSWY3DPEHPK3PXP",
    recoveryCodes: (env.SIM_MFA_RECOVERY_CODES || "norb-recovery-1,norb-recovery-2")
      .split(",")
      .map((c) => c.trim())
      .filter(Boolean),
    accessTtlS: parseNonNegative(env.SIM_ACCESS_TOKEN_TTL_S, 3600, "access token lifetime"),
    refreshTtlS: parseNonNegative(
      env.SIM_REFRESH_TOKEN_TTL_S,
      30 * 86400,
      "refresh token lifetime",
    ),
    supportReplyMs: parseNonNegative(env.SIM_SUPPORT_REPLY_MS, 2000, "support reply delay"),
  };
}
