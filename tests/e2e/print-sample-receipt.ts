// Prints the sample receipt's bytes as base64, built in Node in the receipt's time zone
// (a process of its own, so the zone is in force before any date format is made).
//   TZ=America/Sao_Paulo tsx tests/e2e/print-sample-receipt.ts
import { sampleReceiptJob } from "./sampleReceipt";

process.stdout.write(Buffer.from(sampleReceiptJob()).toString("base64"));
