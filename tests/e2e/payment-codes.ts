// Values the payment end-to-end page and its runs share.

/** The exchange voucher the page seeds, worth R$ 15,00. */
export const VOUCHER = "VALE-E2E234";
