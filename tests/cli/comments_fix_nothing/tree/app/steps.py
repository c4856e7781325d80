def run(job):
    # Step 1: start the job
    job.start()
